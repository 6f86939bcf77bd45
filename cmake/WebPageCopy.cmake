# Copies one page file (IN to OUT) for the bundle. The sources name the page's
# font torivel-font.woff2; a bundle built without WOFF2 holds FONT instead, and
# the references follow it. INLINE names the page's scripts and styles whose
# <script src="NAME"></script> or <link rel="stylesheet" href="NAME"> is replaced
# by the file's text, so that they cost no request of their own (the layout rule
# that the head applies before the first paint among them).
# SPLICE names a script written once for two files (torivel-fetch.js): its text
# takes the place of the line "/* @splice NAME */", inside the file's own scope
# (after the inlining, so an inlined script may hold that line).
# (INLINE and SPLICE come as lists with "|" between their items.)
string(REPLACE "|" ";" INLINE "${INLINE}")
string(REPLACE "|" ";" SPLICE "${SPLICE}")
file(READ "${IN}" text)

# Puts `body` in place of `marker` in the text, or stops the build when the text
# has no such marker.
function(put_in marker body)
  string(FIND "${text}" "${marker}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${IN} has no ${marker}")
  endif()
  string(REPLACE "${marker}" "${body}" text "${text}")
  set(text "${text}" PARENT_SCOPE)
endfunction()

foreach(file IN LISTS INLINE)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" body)
  if(name MATCHES "\\.css$")
    put_in("<link rel=\"stylesheet\" href=\"${name}\">" "<style>\n${body}</style>")
  else()
    put_in("<script src=\"${name}\"></script>" "<script>\n${body}</script>")
  endif()
endforeach()
foreach(piece IN LISTS SPLICE)
  get_filename_component(name "${piece}" NAME)
  file(READ "${piece}" body)
  put_in("/* @splice ${name} */" "${body}")
endforeach()
if(NOT FONT STREQUAL "torivel-font.woff2")
  string(REPLACE "url(\"torivel-font.woff2\") format(\"woff2\")" "url(\"${FONT}\") format(\"truetype\")" text "${text}")
  string(REPLACE "href=\"torivel-font.woff2\" as=\"font\" type=\"font/woff2\"" "href=\"${FONT}\" as=\"font\" type=\"font/ttf\"" text "${text}")
endif()
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
