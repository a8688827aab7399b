-- A spinning crate under a coloured light, with a line of text.
-- Runs for five seconds, or until Escape or the window is closed.
ke.Setup(640, 480, 32, true)

ke.LoadObject("../hello/cube.obj", 1)
ke.PositionObject(1, 0, 0, 0)

ke.MakeLight(1)
ke.SetPointLight(1, 0, 0, 0)
ke.PositionLight(1, 2, 3, -4)
ke.ColorLight(1, 1.0, 0.8, 0.5)
ke.SetLightRange(1, 20)
ke.ColorAmbientLight(0x202020)
ke.ColorBackdrop(0x102040)

ke.PositionCamera(0, 1.5, -4)
ke.RotateCamera(20, 0, 0)

local start = ke.Timer()
while ke.Run() and not ke.EscapeKey() do
    local t = ke.Timer() - start
    if t > 5000 then break end
    ke.RotateObject(1, 0, t * 0.09, t * 0.03)
    ke.SetTextColor(ke.RGB(255, 255, 255))
    ke.Text(10, 10, "Kest", string.format("%.1f s", t / 1000))
    ke.Sync()
end
