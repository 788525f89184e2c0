# Writes FOLDER/worker.js from TEMPLATE: the list of the site's files and a
# hash of their contents, which names the worker's cache, so that a build
# with any file changed has a worker of its own.
#   cmake -DFOLDER=site -DTEMPLATE=worker.js -P make-worker.cmake
file(GLOB names RELATIVE "${FOLDER}" "${FOLDER}/*")
list(REMOVE_ITEM names worker.js)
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
