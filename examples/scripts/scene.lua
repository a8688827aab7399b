-- The sample scene with its music: a progress bar while it loads, then the
-- scene animated against the music's position until its last frame (or
-- Escape).
ke.Setup(640, 480, 32, true)

ke.SetLoadSceneCallback(function(percent)
    ke.Ink(0x404040)
    ke.Box(100, 230, 540, 250)
    ke.Ink(0x40A0FF)
    ke.Box(100, 230, 100 + 4.4 * percent, 250)
    ke.Sync()
end)
-- The scene's objects are found in the data directory.
ke.SetDir("../hello")
-- scene 1; objects from 100, lights from 100; no emitters, cube maps,
-- camera effects, renderer or effects of its own.
ke.LoadScene("hello.lws.ini", 1, 100, 100, 0, 0, 0, 0, 0, true, "hello")
ke.PrepareSceneRender(1)
ke.ShowScene(1)

local withMusic = pcall(ke.LoadMusic, "../music/hello.mp3", 1)
if withMusic then ke.PlayMusic(1) end

local start = ke.Timer()
local last = ke.SceneAnimTimeEnd(1)
while ke.Run() and not ke.EscapeKey() do
    local ms = withMusic and ke.GetMusicPosition(1) or (ke.Timer() - start)
    if ms > last then break end
    ke.AnimateScene(1, ms)
    ke.Text(10, 10, string.format("frame %d", ms * ke.SceneFps(1) // 1000 + ke.SceneFrameStart(1)))
    ke.Sync()
end

if withMusic then ke.StopMusic(1) end
ke.DeleteScene(1)
ke.Term()
