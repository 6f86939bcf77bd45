# Copies one page file (IN to OUT) for the bundle. The sources name the page's
# font torivel-font.woff2; a bundle built without WOFF2 holds FONT instead, and
# the references follow it.
file(READ "${IN}" text)
if(NOT FONT STREQUAL "torivel-font.woff2")
  string(REPLACE "url(\"torivel-font.woff2\") format(\"woff2\")" "url(\"${FONT}\") format(\"truetype\")" text "${text}")
  string(REPLACE "href=\"torivel-font.woff2\" as=\"font\" type=\"font/woff2\"" "href=\"${FONT}\" as=\"font\" type=\"font/ttf\"" text "${text}")
endif()
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
