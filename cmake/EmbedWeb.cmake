# Builds the web view's files into the program: writes OUTPUT, a C++ source that holds each
# of FILES ('|' between them) as bytes by its file name, and palette.js beside them, made from
# the window's own colours: the persistence ramp of RAMP (view/InfernoRamp.cpp, its 256
# 0xRRGGBB values) and every `kNameColour = RGB(r, g, b)` of COLOURS ('|' between the headers),
# so that the pages draw with the window's colours and there is one source of them.
#   cmake -DOUTPUT=WebAssets.cpp -DFILES=a.html|b.js -DRAMP=... -DCOLOURS=a.h|b.h -P EmbedWeb.cmake
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" colour_headers "${COLOURS}")

file(READ ${RAMP} ramp_text)
string(REGEX MATCHALL "0x[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]"
       ramp "${ramp_text}")
list(LENGTH ramp ramp_length)
if(NOT ramp_length EQUAL 256)
  message(FATAL_ERROR "${RAMP}: ${ramp_length} ramp values, not 256")
endif()
string(REPLACE ";" ", " ramp_js "${ramp}")

set(colours_js "")
foreach(header ${colour_headers})
  file(STRINGS ${header} lines REGEX "constexpr COLORREF k[A-Za-z]+Colour = RGB\\(")
  foreach(line ${lines})
    string(REGEX MATCH "k([A-Za-z]+)Colour = RGB\\(([0-9]+), ([0-9]+), ([0-9]+)\\)" _ "${line}")
    set(name ${CMAKE_MATCH_1})
    string(SUBSTRING ${name} 0 1 first)
    string(TOLOWER ${first} first)
    string(SUBSTRING ${name} 1 -1 rest)
    set(hex "")
    foreach(channel ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
      math(EXPR channel "${channel}" OUTPUT_FORMAT HEXADECIMAL)
      string(SUBSTRING ${channel} 2 -1 channel)
      string(LENGTH ${channel} digits)
      if(digits EQUAL 1)
        set(channel "0${channel}")
      endif()
      string(APPEND hex ${channel})
    endforeach()
    string(TOLOWER ${hex} hex)
    string(APPEND colours_js "  ${first}${rest}: \"#${hex}\",\n")
  endforeach()
endforeach()

get_filename_component(out_dir ${OUTPUT} DIRECTORY)
set(palette ${out_dir}/palette.js)
file(WRITE ${palette}
     "// Made by the build from the window's view (view/InfernoRamp.cpp and the colours of its\n"
     "// pieces): the persistence ramp, as 0xRRGGBB, and the colours drawn over it.\n"
     "\"use strict\";\n"
     "const SavroPalette = Object.freeze({\n"
     "${colours_js}"
     "  inferno: Object.freeze([${ramp_js}]),\n"
     "});\n")
list(APPEND files ${palette})

set(arrays "")
set(table "")
set(index 0)
foreach(file ${files})
  get_filename_component(name ${file} NAME)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char kFile${index}[] = {\n    ${bytes}0};\n")
  string(APPEND table "    {\"${name}\", kFile${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}
     "// Made by the build (cmake/EmbedWeb.cmake) from monitor/web/: do not edit.\n"
     "#include \"monitor/WebAssets.h\"\n\n"
     "namespace monitor {\n\nnamespace {\n\n"
     "${arrays}\n"
     "}  // namespace\n\n"
     "const WebAsset kWebAssets[] = {\n${table}};\n"
     "const std::size_t kWebAssetCount = ${index};\n\n"
     "}\n")
