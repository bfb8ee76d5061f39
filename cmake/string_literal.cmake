# string_literal(PATH VARIABLE): the bytes of the file at PATH as one C++
# string literal of \xHH escapes, 28 bytes a line (118 columns), in
# VARIABLE. Generated sources embed files this way: a literal compiles far
# faster than an initializer list of the same bytes, and escaping every byte
# keeps any byte, NUL included, exact. (GCC and Clang take literals of any
# length; the source that holds one needs -Wno-overlength-strings after
# -Wpedantic.)
function(string_literal path variable)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "(........................................................)" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(REGEX REPLACE "\n$" "" escaped "${escaped}")
  string(REPLACE "\n" "\"\n    \"" escaped "${escaped}")
  set(${variable} "\"${escaped}\"" PARENT_SCOPE)
endfunction()
