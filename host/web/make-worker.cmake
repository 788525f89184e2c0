# Writes FOLDER/worker.js from TEMPLATE and FOLDER/build.json: the list of
# the site's files and a hash of their contents, which names the build and
# its cache, so that a build with any file changed has a cache of its own.
# build.json tells the worker of an older build which build the server has.
# The page's scripts are named with the build (drive.js?build=HASH): the
# browser's memory of a script an older build's page ran is never taken
# for the new one's.
#   cmake -DFOLDER=site -DTEMPLATE=worker.js -P make-worker.cmake
set(page "${FOLDER}/index.html")
set(script "<script src=\"([A-Za-z0-9_.-]+)")
file(READ "${page}" html)
# The hash is of the page without the names of a build made before.
string(REGEX REPLACE "${script}\\?build=[0-9a-f]+\"" "<script src=\"\\1\"" html "${html}")
file(WRITE "${page}" "${html}")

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

string(REGEX REPLACE "${script}\"" "<script src=\"\\1?build=${PIXLOOM_BUILD}\"" html "${html}")
file(WRITE "${page}" "${html}")
configure_file("${TEMPLATE}" "${FOLDER}/worker.js" @ONLY)
file(WRITE "${FOLDER}/build.json" "{\"build\": \"${PIXLOOM_BUILD}\", \"files\": [${PIXLOOM_FILES}]}\n")
