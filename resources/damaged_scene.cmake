# Writes a resource script that embeds the first bytes of a scene document as
# resource 107: a truncated document, which the player must refuse with its
# "wrong file format" message. Run with -DSCENE=<document> -DOUTPUT=<file.rc>.
file(SIZE "${SCENE}" size)
set(keep 4096)
if(size LESS_EQUAL keep)
  math(EXPR keep "${size} - 2")
endif()
math(EXPR keep "${keep} / 2 * 2")  # whole 16-bit words
if(keep LESS 2)
  message(FATAL_ERROR "scene document ${SCENE} is too short to damage")
endif()
file(READ "${SCENE}" hex LIMIT ${keep} HEX)

# Raw resource data is a list of 16-bit little-endian words.
string(REGEX MATCHALL "...." pairs "${hex}")
set(body "")
set(line "")
set(n 0)
foreach(pair IN LISTS pairs)
  string(SUBSTRING "${pair}" 0 2 lo)
  string(SUBSTRING "${pair}" 2 2 hi)
  string(APPEND line "0x${hi}${lo}, ")
  math(EXPR n "${n} + 1")
  if(n EQUAL 12)
    string(APPEND body "  ${line}\n")
    set(line "")
    set(n 0)
  endif()
endforeach()
string(APPEND body "  ${line}")
string(REGEX REPLACE "[, \n]+$" "" body "${body}")
file(WRITE "${OUTPUT}" "// Generated from ${SCENE}: its first ${keep} bytes.\n107 DDS\nBEGIN\n${body}\nEND\n")
