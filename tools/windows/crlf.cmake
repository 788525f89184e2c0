# cmake -DINPUT=FILE -DOUTPUT=FILE -P crlf.cmake: a copy of a text file with
# Windows' line endings, for the programs' Windows read-me and licence.
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
