# Writes the bytes of INPUT into OUTPUT as a C++ source defining the byte array
# tavrin::assets::detail::SYMBOL and its length SYMBOLSize. Run at build time with
#   cmake -DINPUT=… -DOUTPUT=… -DSYMBOL=… -P embed_file.cmake
# A string literal of \x escapes, not a brace list: compilers take megabytes of it in a
# fraction of the time.
foreach(var INPUT OUTPUT SYMBOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_file.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "embed_file.cmake: ${INPUT} does not exist")
endif()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
# 128 hex digits make one source line of 64 bytes; each line has an even number of
# digits, so the byte pairs below stay aligned.
string(REPEAT "[0-9a-f]" 128 chunk)
string(REGEX REPLACE "(${chunk})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
string(REPLACE "\n" "\"\n    \"" escaped "${escaped}")

file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by assets/embed_file.cmake. Do not edit.\n"
  "#include <cstddef>\n\n"
  "namespace tavrin::assets::detail {\n\n"
  "extern const unsigned char ${SYMBOL}[];\n"
  "extern const std::size_t ${SYMBOL}Size;\n\n"
  "const unsigned char ${SYMBOL}[] =\n    \"${escaped}\";\n"
  "const std::size_t ${SYMBOL}Size = ${size};\n\n"
  "}  // namespace tavrin::assets::detail\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
