-- The keyboard and the mouse: the arrows move a box, the left mouse button
-- draws a line to the pointer, Space changes the colour. Escape (or five
-- seconds) ends it.
ke.Setup(640, 480, 32, true)

local x, y = ke.ScreenWidth() / 2, ke.ScreenHeight() / 2
local colours = { ke.RGB(255, 80, 40), ke.RGB(60, 200, 90), ke.RGB(80, 120, 255) }
local colour = 1
local spaceWasDown = false

local start = ke.Timer()
local last = start
while ke.Run() and not ke.EscapeKey() do
    local now = ke.Timer()
    if now - start > 5000 then break end
    local step = (now - last) * (ke.ShiftKey() and 0.6 or 0.2)
    last = now

    if ke.LeftKey() then x = x - step end
    if ke.RightKey() then x = x + step end
    if ke.UpKey() then y = y - step end
    if ke.DownKey() then y = y + step end
    local spaceDown = ke.SpaceKey()
    if spaceDown and not spaceWasDown then colour = colour % #colours + 1 end
    spaceWasDown = spaceDown

    ke.Ink(colours[colour])
    ke.InkAlpha(255)
    ke.Box(x - 20, y - 20, x + 20, y + 20)
    if ke.MouseClick() == 1 then
        ke.Ink(0xFFFFFF)
        ke.Line(x, y, ke.MouseX(), ke.MouseY())
    end
    ke.Text(10, 10, "arrows move, Shift is faster, Space changes the colour, Escape ends")
    ke.Text(10, 30, "mouse", ke.MouseX(), ke.MouseY(), "box", math.floor(x), math.floor(y))
    ke.Sync()
    ke.Sleep(5)
end
