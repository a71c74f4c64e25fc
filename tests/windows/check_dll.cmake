# SPDX-License-Identifier: MIT
# Checks a built analyser.dll without running it: exactly the five exports, by their plain names;
# imports from Windows' own DLLs only; and on 32-bit Windows the standard calling convention of
# exported routines, in which the called function removes its arguments (ret $0x8 after the two
# of WaveInStart, ret $0x20 after the eight of SetDisplayInfo).
#
#   cmake -DDLL=analyser.dll -DOBJDUMP=i686-w64-mingw32-objdump -DBITS=32 -P check_dll.cmake

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${DLL}")
endif()

# The names of the export table, in its order (sorted by name, as the table must be): the lines
# "[   n] Name" after its heading, up to the first empty line.
string(FIND "${headers}" "[Ordinal/Name Pointer] Table\n" start)
if(start LESS 0)
    message(FATAL_ERROR "${DLL} has no export table")
endif()
string(SUBSTRING "${headers}" ${start} -1 table)
string(FIND "${table}" "\n\n" end)
string(SUBSTRING "${table}" 0 ${end} table)
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(names)
foreach(entry ${entries})
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
    list(APPEND names "${name}")
endforeach()
set(expected About InitDLL SetDisplayInfo WaveInStart WaveInStop)
if(NOT names STREQUAL expected)
    message(FATAL_ERROR "exports are '${names}', not '${expected}'")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
foreach(import ${imports})
    string(TOUPPER "${import}" upper)
    if(NOT upper MATCHES "^(KERNEL32|USER32|GDI32|WINMM|MSVCRT|ADVAPI32)\\.DLL$")
        message(FATAL_ERROR "imports ${import}, which is not part of Windows")
    endif()
endforeach()

if(BITS EQUAL 32)
    execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${DLL} OUTPUT_VARIABLE code)
    # The routines without arguments pop nothing either way; those with arguments tell.
    foreach(pair "WaveInStart@8:\\$0x8" "SetDisplayInfo@32:\\$0x20")
        string(REPLACE ":" ";" pair "${pair}")
        list(GET pair 0 symbol)
        list(GET pair 1 pops)
        # The function's body, up to the empty line before the next symbol.
        string(FIND "${code}" "<_${symbol}>:\n" at)
        if(at LESS 0)
            message(FATAL_ERROR "no function _${symbol} in ${DLL}")
        endif()
        string(SUBSTRING "${code}" ${at} -1 body)
        string(FIND "${body}" "\n\n" end)
        string(SUBSTRING "${body}" 0 ${end} body)
        string(APPEND body "\n")
        if(NOT body MATCHES "\tret +${pops}\n")
            message(FATAL_ERROR "_${symbol} does not remove its arguments (no 'ret ${pops}')")
        endif()
    endforeach()
endif()
message(STATUS "${DLL}: five exports by name, Windows imports only")
