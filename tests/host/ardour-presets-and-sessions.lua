-- Kasmo Echo's presets and sessions in headless Ardour 7, as a musician uses
-- them. Run by ardour-headless.sh, which installs the built plug-ins in a
-- private home: arg[1] is a folder for the session, arg[2] the LV2 bundle.
--
-- * Each factory preset of the LV2, picked by name from Ardour's list, loads:
--   the state that Ardour then saves for the plug-in is the preset's own,
--   character for character. (Ardour's controls for an LV2 plug-in's
--   parameters read 0, so the saved state is where the values show.)
-- * So does a preset that Ardour saves for the LV2 itself.
-- * Ardour lists the VST3's factory presets under the same names. Loading one
--   never returns in Ardour 7.3 (the README's host quirks say why), so none
--   is loaded here; ardour-vst3-preset.lua shows it.
-- * A session holding the VST3 with every parameter changed loads back with
--   the same values and saves the same state again, byte for byte.

local folder, bundle = arg[1], arg[2]
local sessionFolder = folder .. "/sess"
local failures = 0

local function check (ok, what)
  print ((ok and "ok    " or "FAIL  ") .. what)
  io.stdout:flush ()
  if not ok then
    failures = failures + 1
  end
end

local function readFile (path)
  local f = io.open (path, "rb")
  if not f then
    return nil
  end
  local text = f:read ("a")
  f:close ()
  return text
end

local function saveSession (session)
  session:save_state ("", false, false, false, false, false)
  return readFile (sessionFolder .. "/sess.ardour") or ""
end

-- The text of a processor's element in the session file.
local function processorElement (sessionText, processor)
  local id = processor:to_stateful ():id ():to_s ()
  local from = sessionText:find ('<Processor id="' .. id .. '"', 1, true)
  if not from then
    return ""
  end
  local to = sessionText:find ("</Processor>", from, true) or #sessionText
  return sessionText:sub (from, to)
end

local function sortedKeys (t)
  local keys = {}
  for k in pairs (t) do
    keys[#keys + 1] = k
  end
  table.sort (keys)
  return keys
end

local session = create_session (sessionFolder, "sess", 48000)
assert (session, "no session")

local function newEchoTrack (name, pluginName, pluginType)
  local track = session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
  local processor = ARDOUR.LuaAPI.new_plugin (session, pluginName, pluginType, "")
  assert (not processor:isnil (), "Ardour has no " .. pluginName)
  assert (track:add_processor_by_index (processor, 0, nil, true) == 0, "cannot insert " .. pluginName)
  return processor
end

-- The LV2 bundle's presets: name and the state each holds.
local expectedStates = {}
for label, state in (readFile (bundle .. "/presets.ttl") or ""):gmatch ('rdfs:label "([^"]*)".-StateString> "([^"]*)"') do
  expectedStates[label] = state
end
local names = sortedKeys (expectedStates)
check (#names >= 12, "the LV2 bundle holds the factory presets (" .. #names .. ")")

-- The LV2: every factory preset loads, one after another, each from the one before.
local lv2 = newEchoTrack ("Echo LV2", "https://mirrowfen.audio/plugins/kasmo-echo", ARDOUR.PluginType.LV2)
local lv2Plugin = lv2:to_insert ():plugin (0)

local lv2Listed = {}
for preset in lv2Plugin:get_info ():get_presets (false):iter () do
  lv2Listed[#lv2Listed + 1] = preset.label
end
table.sort (lv2Listed)
check (table.concat (lv2Listed, "|") == table.concat (names, "|"), "Ardour lists the LV2's presets by name: " .. table.concat (lv2Listed, ", "))

-- The state that Ardour saves with the session for the LV2, as the plug-in gives it.
local function lv2SavedState ()
  local stateFolder = processorElement (saveSession (session), lv2):match ('state%-dir="([^"]*)"') or "?"
  local id = lv2:to_stateful ():id ():to_s ()
  return (readFile (sessionFolder .. "/plugins/" .. id .. "/" .. stateFolder .. "/state.ttl") or ""):match ('StateString> "([^"]*)"')
end

local function loadLv2Preset (name)
  local record = lv2Plugin:preset_by_label (name)
  return record ~= nil and lv2Plugin:load_preset (record)
end

local previousState = nil
for _, name in ipairs (names) do
  local loaded = loadLv2Preset (name)
  local saved = lv2SavedState ()
  check (loaded and saved == expectedStates[name] and saved ~= previousState, "LV2 preset \"" .. name .. "\" loads and the plug-in saves it back unchanged")
  previousState = saved
end

-- Ardour's own presets of the LV2: saved from the last factory preset, loaded back over the first.
local userPreset = lv2Plugin:save_preset ("Kept By Ardour")
local userPresetLoaded = loadLv2Preset (names[1]) and loadLv2Preset ("Kept By Ardour")
check (userPreset ~= nil and userPresetLoaded and lv2SavedState () == expectedStates[names[#names]], "a preset that Ardour saves for the LV2 loads back")

-- The VST3: its factory presets are listed under the same names.
local vst3 = newEchoTrack ("Echo VST3", "Kasmo Echo", ARDOUR.PluginType.VST3)
local vst3Plugin = vst3:to_insert ():plugin (0)

local vst3Listed = {}
for preset in vst3Plugin:get_info ():get_presets (false):iter () do
  vst3Listed[#vst3Listed + 1] = preset.label
end
table.sort (vst3Listed)
check (table.concat (vst3Listed, "|") == table.concat (names, "|"), "Ardour lists the VST3's presets by name: " .. table.concat (vst3Listed, ", "))

-- The VST3 in a session: every parameter away from its default, saved, loaded back.
local function vst3Values (processor)
  local values = {}
  local plugin = processor:to_insert ():plugin (0)
  for i = 0, plugin:parameter_count () - 1 do
    values[plugin:parameter_label (i)] = ARDOUR.LuaAPI.get_processor_param (processor, i, true)
  end
  return values
end

-- Host values (0 to 1) away from every default; the choices on their steps,
-- since the plug-in keeps only a step and Ardour goes on showing what it sent.
local sessionValues = {
  ["Time"] = 0.15, ["Sync"] = 1, ["Division"] = 3 / 13, ["Feedback"] = 0.3, ["Mix"] = 0.35,
  ["Warmth"] = 0.4, ["Character"] = 2 / 3, ["Tone"] = 0.5, ["Low Cut"] = 0.55, ["Wobble"] = 0.6,
  ["Ping-Pong"] = 1, ["Output"] = 0.7, ["Dry Drive"] = 0.75, ["Bypass"] = 0,
}
local unknown = {}
for i = 0, vst3Plugin:parameter_count () - 1 do
  local label = vst3Plugin:parameter_label (i)
  if sessionValues[label] == nil then
    unknown[#unknown + 1] = label
  end
  ARDOUR.LuaAPI.set_processor_param (vst3, i, sessionValues[label] or 0.5)
end
check (#unknown == 0, "every parameter Ardour shows for the VST3 has a value here: " .. table.concat (unknown, ", "))
-- Ardour also hands each value to the plug-in with its next block: let a few pass.
sleep (0.5)

local before = vst3Values (vst3)
local chunkBefore = processorElement (saveSession (session), vst3):match ("<chunk>%s*([^<]-)%s*</chunk>")
check (chunkBefore ~= nil and #chunkBefore > 0, "the session holds the VST3's state")
close_session ()

session = load_session (sessionFolder, "sess")
assert (session, "the session does not load")
local route = session:route_by_name ("Echo VST3")
assert (not route:isnil (), "the VST3's track is gone")
vst3 = route:nth_plugin (0)
assert (not vst3:isnil (), "the VST3 is gone")

local after = vst3Values (vst3)
for _, label in ipairs (sortedKeys (before)) do
  local set = sessionValues[label] or 0.5
  check (after[label] ~= nil and math.abs (after[label] - before[label]) < 1e-6 and math.abs (before[label] - set) < 1e-6,
    string.format ("VST3 \"%s\" after reloading the session: %s, set %.6f", label, tostring (after[label]), set))
end
local chunkAfter = processorElement (saveSession (session), vst3):match ("<chunk>%s*([^<]-)%s*</chunk>")
check (chunkAfter == chunkBefore, "the reloaded VST3 saves the same state again")

print (failures == 0 and "all checks passed" or (failures .. " checks failed"))
if failures > 0 then
  error ("failed")
end
