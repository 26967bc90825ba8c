# Corrects the Turtle that JUCE 7.0.5 generates for an LV2 bundle, so that the
# bundle's metadata passes lv2_validate and hosts file the plug-in correctly:
#  - the plug-in is a delay (hosts sort their plug-in lists by this class), and
#    a doap:Project, the class its doap properties belong to;
#  - the maker's e-mail address is a mailto: address, not a relative path;
#  - ui:noUserResize is a feature, not extension data, and opts:interface is
#    extension data, not a feature;
#  - the state property under which the plug-in saves its state, which the
#    factory presets hold (kasmo-presets writes them into the bundle after
#    this script, in place of the unnamed program that JUCE lists as a
#    preset), gets a definition;
#  - the scale points of a choice carry the choice's value (its index, the unit
#    of the parameter's range and of the values hosts send), not its normalised
#    position, so that hosts that build menus from them pick the right entry.
# Run with -DBUNDLE=<path to the .lv2 folder> after JUCE has written the files.

file(READ "${BUNDLE}/dsp.ttl" dsp)
if(NOT dsp MATCHES "doap:Project")
    string(REGEX MATCH "<([^>]+)>\n\tui:ui" plugin_subject "${dsp}")
    set(uri "${CMAKE_MATCH_1}")
    string(REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin , doap:Project , lv2:DelayPlugin ;" dsp "${dsp}")
    string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" dsp "${dsp}")
    string(APPEND dsp "\n<${uri}:StateString>\n\ta rdf:Property ;\n\trdfs:label \"State\" ;\n\trdfs:range atom:String .\n")
    file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")
endif()

# The i-th scale point of each menu is worth the range's minimum plus i. The
# Turtle is walked line by line (CMake's lists would split it at its
# semicolons and brackets).
file(READ "${BUNDLE}/dsp.ttl" rest)
set(dsp "")
set(minimum 0)
set(point 0)
while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" end)
    if(end EQUAL -1)
        string(LENGTH "${rest}" end)
    endif()
    string(SUBSTRING "${rest}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${rest}" ${next} -1 rest)

    if(line MATCHES "^plug:")
        set(point 0)
    elseif(line MATCHES "^\tlv2:minimum (-?[0-9]+)")
        set(minimum "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(\t\trdf:value )[-0-9.e]+( ;)$")
        math(EXPR value "${minimum} + ${point}")
        set(line "${CMAKE_MATCH_1}${value}${CMAKE_MATCH_2}")
        math(EXPR point "${point} + 1")
    endif()
    string(APPEND dsp "${line}\n")
endwhile()
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

file(READ "${BUNDLE}/ui.ttl" ui)
if(ui MATCHES "\t\tui:noUserResize ,\n")
    string(REPLACE "\t\tui:noUserResize ,\n" "" ui "${ui}")
    string(REPLACE "\tlv2:optionalFeature\n" "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n" ui "${ui}")
endif()
string(REGEX REPLACE "(\tlv2:optionalFeature\n[^;]*)\t\topts:interface ,\n" "\\1" ui "${ui}")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")
