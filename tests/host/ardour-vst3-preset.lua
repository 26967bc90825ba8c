-- Loads one of the VST3's factory presets in headless Ardour 7 as a musician
-- picks it from the plug-in's preset menu, then prints the parameters. Run by
-- ardour-headless.sh: arg[1] is a folder for the session, arg[2] the preset's
-- name ("Slapback" unless given). In Ardour 7.3 load_preset never returns:
-- the README's host quirks say why.

local folder, name = arg[1], arg[2] or "Slapback"

local session = create_session (folder .. "/sess", "sess", 48000)
assert (session, "no session")
local track = session:new_audio_track (2, 2, nil, 1, "Echo", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local processor = ARDOUR.LuaAPI.new_plugin (session, "Kasmo Echo", ARDOUR.PluginType.VST3, "")
assert (not processor:isnil (), "Ardour has no Kasmo Echo VST3")
assert (track:add_processor_by_index (processor, 0, nil, true) == 0, "cannot insert the VST3")
local plugin = processor:to_insert ():plugin (0)

local record = plugin:preset_by_label (name)
assert (record, "no VST3 preset named " .. name)
print ("loading " .. record.uri)
io.stdout:flush ()
print ("load_preset returned " .. tostring (plugin:load_preset (record)))
for i = 0, plugin:parameter_count () - 1 do
  print (string.format ("%-10s %.6f", plugin:parameter_label (i), ARDOUR.LuaAPI.get_processor_param (processor, i, true)))
end
