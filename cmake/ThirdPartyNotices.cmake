# Run by the 32-bit build, once both builds have recorded what their shipped
# images link in (LINKED, its own linked-pieces/linked.txt, and LINKED_X64,
# the 64-bit build's; LinkedPieces.cmake): the release's third-party notices,
# NOTICES, and the same facts for its bill of materials, FACTS (a CMake script
# that cmake/ReleaseSpdx.cmake includes).
#
# Each linked file belongs to a piece of the toolchain (PIECES,
# ThirdPartyPieces.cmake); a file that no piece names stops this with what to
# do. NOTICES names each piece, its license, and for each Debian package that
# holds it, with the package's version, the images that link it in and the
# files they took; then the copyright file that Debian ships with each of
# those packages (/usr/share/doc/PACKAGE/copyright: the copyright and license
# of every part of it), each text once, and each license text of
# /usr/share/common-licenses that a piece names (TEXTS). Nothing in it depends
# on where or when it was made.
#   cmake -DVERSION= -DLINKED= -DLINKED_X64= -DPIECES= -DNOTICES= -DFACTS=
#         -P ThirdPartyNotices.cmake
cmake_minimum_required(VERSION 3.25)
set(pieces "")
function(velmora_piece name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" LICENSE
    "DESCRIPTION;PACKAGES;FILES;MEMBERS;TEXTS")
  list(LENGTH pieces index)
  list(JOIN arg_DESCRIPTION "" description)
  set(pieces ${pieces} ${index} PARENT_SCOPE)
  set(piece_${index}_NAME "${name}" PARENT_SCOPE)
  set(piece_${index}_DESCRIPTION "${description}" PARENT_SCOPE)
  set(piece_${index}_PACKAGES "${arg_PACKAGES}" PARENT_SCOPE)
  set(piece_${index}_FILES "${arg_FILES}" PARENT_SCOPE)
  set(piece_${index}_MEMBERS "${arg_MEMBERS}" PARENT_SCOPE)
  set(piece_${index}_LICENSE "${arg_LICENSE}" PARENT_SCOPE)
  set(piece_${index}_TEXTS "${arg_TEXTS}" PARENT_SCOPE)
endfunction()
include(${PIECES})

# The piece of each linked file, and what of it each image holds.
set(used "")
foreach(linked IN ITEMS ${LINKED} ${LINKED_X64})
  file(STRINGS ${linked} lines)
  foreach(line IN LISTS lines)
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 image)
    list(GET fields 1 package)
    list(GET fields 2 version)
    list(GET fields 3 file)
    list(GET fields 4 member)
    cmake_path(GET file FILENAME name)
    set(found "")
    foreach(piece IN LISTS pieces)
      if(NOT found STREQUAL "" OR NOT package MATCHES "${piece_${piece}_PACKAGES}")
        continue()
      endif()
      set(member_matches TRUE)
      if(NOT piece_${piece}_MEMBERS STREQUAL "")
        set(member_matches FALSE)
        foreach(pattern IN LISTS piece_${piece}_MEMBERS)
          if(member MATCHES "${pattern}")
            set(member_matches TRUE)
          endif()
        endforeach()
      endif()
      foreach(pattern IN LISTS piece_${piece}_FILES)
        if(member_matches AND name MATCHES "${pattern}")
          set(found ${piece})
        endif()
      endforeach()
    endforeach()
    # A piece of some members of an archive lists those members.
    if(NOT found STREQUAL "" AND NOT piece_${found}_MEMBERS STREQUAL "")
      set(name "${name}(${member})")
    endif()
    if(found STREQUAL "")
      message(FATAL_ERROR "${image} links in ${name} (${file}, of the Debian "
        "package ${package} ${version}), which no piece of ${PIECES} names, "
        "so the release's notices would not carry its license: add it, with "
        "its license as that package's copyright file gives it, to the piece "
        "it belongs to, or as a piece of its own")
    endif()
    list(APPEND used ${found})
    list(APPEND packages_${found} ${package})
    set(version_${package} ${version})
    list(APPEND images_${found}_${package} ${image})
    list(APPEND files_${found}_${package}_${image} ${name})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES used)
list(SORT used COMPARE NATURAL)

set(notices "Third-party notices of velmora ${VERSION}

velmora's own code is under the zlib license (LICENSE, beside this file).
The images of this release also hold code of the toolchain that built them,
linked in statically: the pieces below, each under its own license, as the
Debian packages that the build took them from state it. Some of those
licenses ask that their notices go with every copy in binary form, so
whoever ships an image of this release (an installer that carries
velmora.dll or VelmoraNsis.dll, say) ships this file with it.

For each piece: what it is, its license (an SPDX expression), and for each
Debian package it came from, with that package's version, the images that
hold it and the files of the package they took code from (and, for a piece
that is a part of an archive, the archive's members). After them, the copyright
file that Debian ships with each of those packages, which gives the
copyright and license of every part of it, and the text of each license that
those files only refer to.

Pieces
======
")
set(all_packages "")
set(all_texts "")
foreach(piece IN LISTS used)
  string(APPEND notices "\n${piece_${piece}_NAME}\n"
    "  ${piece_${piece}_DESCRIPTION}\n"
    "  License: ${piece_${piece}_LICENSE}\n")
  list(REMOVE_DUPLICATES packages_${piece})
  list(SORT packages_${piece})
  foreach(package IN LISTS packages_${piece})
    list(APPEND all_packages ${package})
    string(APPEND notices "  ${package} ${version_${package}}:\n")
    list(REMOVE_DUPLICATES images_${piece}_${package})
    list(SORT images_${piece}_${package})
    foreach(image IN LISTS images_${piece}_${package})
      list(REMOVE_DUPLICATES files_${piece}_${package}_${image})
      list(SORT files_${piece}_${package}_${image})
      list(JOIN files_${piece}_${package}_${image} ", " names)
      string(APPEND notices "    ${image}: ${names}\n")
    endforeach()
  endforeach()
  foreach(text IN LISTS piece_${piece}_TEXTS)
    list(APPEND all_texts ${text})
    list(APPEND text_pieces_${text} "${piece_${piece}_NAME}")
  endforeach()
endforeach()

# Each copyright file once, under the packages that ship that text.
string(APPEND notices "\nCopyright files\n===============\n")
list(REMOVE_DUPLICATES all_packages)
list(SORT all_packages)
set(sums "")
foreach(package IN LISTS all_packages)
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "The Debian package ${package} has no copyright file "
      "(${copyright}), which its piece's notices come from: reinstall it")
  endif()
  file(SHA256 ${copyright} sum)
  list(APPEND sums ${sum})
  list(APPEND sum_packages_${sum} "${package} ${version_${package}}")
  set(sum_file_${sum} ${copyright})
endforeach()
list(REMOVE_DUPLICATES sums)
foreach(sum IN LISTS sums)
  list(JOIN sum_packages_${sum} ", " names)
  file(READ ${sum_file_${sum}} text)
  string(APPEND notices "\n---- The copyright file of ${names}\n\n${text}")
endforeach()
list(REMOVE_DUPLICATES all_texts)
list(SORT all_texts)
foreach(text IN LISTS all_texts)
  list(REMOVE_DUPLICATES text_pieces_${text})
  list(JOIN text_pieces_${text} ", " names)
  file(READ /usr/share/common-licenses/${text} body)
  string(APPEND notices "\n---- ${text}, as Debian ships it, for ${names} "
    "(the copyright file refers to it)\n\n${body}")
endforeach()
file(WRITE ${NOTICES} "${notices}")

# The facts for the bill of materials: one entry for each piece and package,
# and the text of each LicenseRef-NAME that their licenses use, from the
# package's copyright file ("License: NAME" with the text indented below).
function(license_reference_text copyright name result)
  file(READ ${copyright} text)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" literal "${name}")
  string(REGEX MATCH "\nLicense: ${literal}\n( [^\n]*\n)+" found "\n${text}")
  if(found STREQUAL "")
    message(FATAL_ERROR "${copyright} gives no text of 'License: ${name}', "
      "which LicenseRef-${name} in ${PIECES} names: name a license that it "
      "states")
  endif()
  string(REGEX REPLACE "^\nLicense: [^\n]*\n" "" found "${found}")
  string(REGEX REPLACE "(^|\n) \\.(\n)" "\\1\\2" found "${found}")
  string(REGEX REPLACE "(^|\n) \\.(\n)" "\\1\\2" found "${found}")
  string(REGEX REPLACE "(^|\n) " "\\1" found "${found}")
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

set(facts "# What the release's images link in, made with its notices.\n")
set(entries "")
set(references "")
foreach(piece IN LISTS used)
  foreach(package IN LISTS packages_${piece})
    list(LENGTH entries entry)
    list(APPEND entries ${entry})
    string(APPEND facts
      "set(VELMORA_PIECE_${entry}_NAME [==[${piece_${piece}_NAME}]==])\n"
      "set(VELMORA_PIECE_${entry}_DESCRIPTION "
      "[==[${piece_${piece}_DESCRIPTION}]==])\n"
      "set(VELMORA_PIECE_${entry}_LICENSE [==[${piece_${piece}_LICENSE}]==])\n"
      "set(VELMORA_PIECE_${entry}_PACKAGE [==[${package}]==])\n"
      "set(VELMORA_PIECE_${entry}_VERSION [==[${version_${package}}]==])\n"
      "set(VELMORA_PIECE_${entry}_IMAGES [==[${images_${piece}_${package}}]==])\n")
    string(REGEX MATCHALL "LicenseRef-[A-Za-z0-9.-]+" used_references
      "${piece_${piece}_LICENSE}")
    foreach(reference IN LISTS used_references)
      if(reference IN_LIST references)
        continue()
      endif()
      list(APPEND references ${reference})
      string(REGEX REPLACE "^LicenseRef-" "" name ${reference})
      license_reference_text(/usr/share/doc/${package}/copyright ${name} text)
      string(APPEND facts
        "set(VELMORA_LICENSE_${reference} [==[${text}]==])\n")
    endforeach()
  endforeach()
endforeach()
list(SORT references)
string(APPEND facts "set(VELMORA_PIECES [==[${entries}]==])\n"
  "set(VELMORA_LICENSE_REFERENCES [==[${references}]==])\n")
file(WRITE ${FACTS} "${facts}")
