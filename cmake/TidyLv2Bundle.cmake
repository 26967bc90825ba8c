# Corrects the Turtle that JUCE 7.0.5 generates for an LV2 bundle, so that the
# bundle's metadata passes lv2_validate and hosts file the plug-in correctly:
#  - the plug-in is a delay (hosts sort their plug-in lists by this class), and
#    a doap:Project, the class its doap properties belong to;
#  - the maker's e-mail address is a mailto: address, not a relative path;
#  - ui:noUserResize is a feature, not extension data, and opts:interface is
#    extension data, not a feature;
#  - the state property that JUCE's preset uses for the program gets a definition.
# Run with -DBUNDLE=<path to the .lv2 folder> after JUCE has written the files.

file(READ "${BUNDLE}/dsp.ttl" dsp)
if(NOT dsp MATCHES "doap:Project")
    string(REGEX MATCH "<([^>]+)>\n\tui:ui" plugin_subject "${dsp}")
    set(uri "${CMAKE_MATCH_1}")
    string(REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin , doap:Project , lv2:DelayPlugin ;" dsp "${dsp}")
    string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" dsp "${dsp}")
    string(APPEND dsp "\n<${uri}:Program>\n\ta rdf:Property ;\n\trdfs:label \"Program\" ;\n\trdfs:range xsd:int .\n")
    file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")
endif()

file(READ "${BUNDLE}/ui.ttl" ui)
if(ui MATCHES "\t\tui:noUserResize ,\n")
    string(REPLACE "\t\tui:noUserResize ,\n" "" ui "${ui}")
    string(REPLACE "\tlv2:optionalFeature\n" "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n" ui "${ui}")
endif()
string(REGEX REPLACE "(\tlv2:optionalFeature\n[^;]*)\t\topts:interface ,\n" "\\1" ui "${ui}")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")
