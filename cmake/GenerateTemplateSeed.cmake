# Writes the data set's template seed from templates/templates.sql.in: every @HEX:<file>@ becomes the
# bytes of that file as a blob literal X'..', every @TEXT:<file>@ the query in that file as a text
# literal ('..' with quotes doubled; comment lines dropped, lines joined by blanks).
# Run as: cmake -DTEMPLATES=<folder> -DOUTPUT=<seed file> -P GenerateTemplateSeed.cmake
file(READ "${TEMPLATES}/templates.sql.in" seed)
# The leading comment of the source, which explains the placeholders, is not copied.
string(REGEX REPLACE "^(--[^\n]*\n)+" "-- Generated at build time from cloud/dataset/templates (templates.sql.in); do not edit.\n" seed "${seed}")

string(REGEX MATCHALL "@HEX:[^@]+@" hexRefs "${seed}")
list(REMOVE_DUPLICATES hexRefs)
foreach(ref ${hexRefs})
  string(REGEX REPLACE "^@HEX:(.*)@$" "\\1" name "${ref}")
  if(NOT EXISTS "${TEMPLATES}/${name}")
    message(FATAL_ERROR "template seed: ${name} is missing in ${TEMPLATES}")
  endif()
  file(READ "${TEMPLATES}/${name}" bytes HEX)
  string(TOUPPER "${bytes}" bytes)
  string(REPLACE "${ref}" "X'${bytes}'" seed "${seed}")
endforeach()

string(REGEX MATCHALL "@TEXT:[^@]+@" textRefs "${seed}")
list(REMOVE_DUPLICATES textRefs)
foreach(ref ${textRefs})
  string(REGEX REPLACE "^@TEXT:(.*)@$" "\\1" name "${ref}")
  if(NOT EXISTS "${TEMPLATES}/${name}")
    message(FATAL_ERROR "template seed: ${name} is missing in ${TEMPLATES}")
  endif()
  file(READ "${TEMPLATES}/${name}" query)
  string(REGEX REPLACE "(^|\n)[ \t]*--[^\n]*" "\\1" query "${query}")
  string(REGEX REPLACE "[\r\n]+" " " query "${query}")
  string(STRIP "${query}" query)
  string(REPLACE "'" "''" query "${query}")
  string(REPLACE "${ref}" "'${query}'" seed "${seed}")
endforeach()

file(WRITE "${OUTPUT}" "${seed}")
