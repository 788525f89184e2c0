# Writes FOLDER/worker.js from TEMPLATE and FOLDER/build.json: the list of
# the site's files and a hash of their contents, which names the build and
# its cache, so that a build with any file changed has a cache of its own.
# build.json tells the worker of an older build which build the server has.
#   cmake -DFOLDER=site -DTEMPLATE=worker.js -P make-worker.cmake
file(GLOB names RELATIVE "${FOLDER}" "${FOLDER}/*")
list(REMOVE_ITEM names worker.js build.json)
list(SORT names)
set(sums "")
set(PIXLOOM_FILES "\"./\"")
foreach(name ${names})
  if(IS_DIRECTORY "${FOLDER}/${name}")
    continue()
  endif()
  file(SHA256 "${FOLDER}/${name}" sum)
  string(APPEND sums "${name} ${sum}\n")
  string(APPEND PIXLOOM_FILES ", \"${name}\"")
endforeach()
string(SHA256 PIXLOOM_BUILD "${sums}")
string(SUBSTRING "${PIXLOOM_BUILD}" 0 16 PIXLOOM_BUILD)
configure_file("${TEMPLATE}" "${FOLDER}/worker.js" @ONLY)
file(WRITE "${FOLDER}/build.json" "{\"build\": \"${PIXLOOM_BUILD}\", \"files\": [${PIXLOOM_FILES}]}\n")
