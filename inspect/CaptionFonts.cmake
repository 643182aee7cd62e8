# Cuts the faces FACES of the font FONT down to the characters the form FORM
# holds (its #NNNN character codes and printable ASCII) with HB_SUBSET, and
# writes them to OUTPUT as C++ byte arrays, kCaptionFont0, kCaptionFont1...,
# listed in kCaptionFonts. Each keeps the face's names, so it stands in for
# the installed face wherever the window draws in that face.
#
# The face has no hints of its own, so FreeType's auto-hinter fits its
# glyphs to the pixel grid, measuring the face first on the ideographs of
# its blue zones and standard widths. Those are kept too: without them the
# hinter measures the few glyphs left and draws some captions differently.
# The ideographs of FreeType's CJK blue zones, top and bottom (他们你來們到
# 和地对對就席我时時會来為能舰說说这這齊军同已愿既星是景民照现現理用置要軍
# 那配里開雷露面顾个为人以個大有主些因它想意生當看着者自著裡过还进進過道還),
# and its standard characters 田 and 囗.
set(hinter_measures
  4ED6,4EEC,4F60,4F86,5011,5230,548C,5730,5BF9,5C0D,5C31,5E2D,6211,65F6,6642,6703,6765,70BA,80FD,8230
  8AAA,8BF4,8FD9,9019,9F4A,519B,540C,5DF2,613F,65E2,661F,662F,666F,6C11,7167,73B0,73FE,7406,7528,7F6E
  8981,8ECD,90A3,914D,91CC,958B,96F7,9732,9762,987E,4E2A,4E3A,4EBA,4EE5,500B,5927,6709,4E3B,4E9B,56E0
  5B83,60F3,610F,751F,7576,770B,7740,8005,81EA,8457,88E1,8FC7,8FD8,8FDB,9032,904E,9053,9084,7530,56D7)
string(JOIN "," hinter_measures ${hinter_measures})

# The accented letters of fontconfig's English orthography (ÀÇÈÉÊËÏÑÔÖ
# àçèéêëïñôö): with them the face counts as one for English, so Qt counts
# it as a Latin face and draws both parts of a caption that mixes Chinese
# with Latin letters ("計數spacers") in one font engine; without them it
# made one for each part, each set up anew at the first paint.
set(english_letters C0,C7-CB,CF,D1,D4,D6,E0,E7-EB,EF,F1,F4,F6)

file(READ ${FORM} form)
string(REGEX MATCHALL "#[0-9]+" codes "${form}")
list(REMOVE_DUPLICATES codes)
set(unicodes "20-7E,${english_letters},${hinter_measures}")
foreach(code IN LISTS codes)
  string(SUBSTRING "${code}" 1 -1 decimal)
  math(EXPR hex "${decimal}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 hex)
  string(APPEND unicodes ",${hex}")
endforeach()

get_filename_component(dir ${OUTPUT} DIRECTORY)
set(arrays "")
set(list "")
set(n 0)
foreach(face IN LISTS FACES)
  set(cut ${dir}/caption-font-${face}.ttf)
  execute_process(
    COMMAND ${HB_SUBSET} --font-file=${FONT} --face-index=${face} --unicodes=${unicodes}
            --name-IDs=* --name-languages=* --output-file=${cut}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "hb-subset could not cut face ${face} of ${FONT}")
  endif()
  file(READ ${cut} bytes HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  string(APPEND arrays "const unsigned char kCaptionFont${n}[] = {${bytes}};\n")
  string(APPEND list "{kCaptionFont${n}, sizeof kCaptionFont${n}},")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE ${OUTPUT} "${arrays}const struct { const unsigned char* data; unsigned long size; } kCaptionFonts[] = {${list}};\n")
