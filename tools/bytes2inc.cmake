# cmake -DINPUT=file -DOUTPUT=file.inc -P bytes2inc.cmake
# Writes the bytes of INPUT as a comma-separated list of numbers, for an
# array's initialiser.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," list "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" list "${list}")
file(WRITE "${OUTPUT}.tmp" "${list}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
