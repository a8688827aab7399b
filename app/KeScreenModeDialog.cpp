/*
 * Asks the user for a screen mode in a small window with an Irrlicht device of its own.
 * keScreenModeDialog checks that asking is allowed, opens the dialog over the filtered list of
 * display modes and runs it until Start, a close or the end of the window. Clicks arrive in
 * OnEvent, which sets the flags the loop in run() watches. A hook kept in the engine can work the
 * same controls through KeScreenModeDialogView once per frame. A confirmed choice is stored in the
 * engine, where keLastScreenModeChoice finds it.
 */
#include "app/KeScreenModeDialog.h"

#include "app/KeBootstrap.h"
#include "app/KeEngine.h"
#include "core/KeIrrPtr.h"
#include "core/KeIrrlicht.h"
#include "platform/KeProcess.h"
#include "platform/KeWindowX11.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace
{

using irr::core::recti;

// X reports the depth of a true-colour visual as 24; its pixels are 32 bits.
int bitsPerPixel(int depth)
{
    // Without this step keScreenModeList would drop 24-bit modes, since it keeps nothing under 32.
    // Other depths, such as 16, pass unchanged.
    return depth == 24 ? 32 : depth;
}

// Dialog units of the dialog's layout to pixels (8-point font).
recti place(int x, int y, int w, int h)
{
    auto px = [](int units) { return units * 3 / 2; };
    auto py = [](int units) { return units * 13 / 8; };
    // The far edges are scaled from x + w and y + h, not from the size, so controls that share an
    // edge in units share it in pixels despite the rounding. place(31, 48, 161, 12) gives 46, 78
    // to 288, 97.
    return recti(px(x), py(y), px(x + w), py(y + h));
}

const irr::video::SColor kGrey(255, 170, 170, 170);
const irr::video::SColor kNotice(255, 255, 136, 68);
const irr::video::SColor kBlack(255, 0, 0, 0);

// The dialog's control ids, as the GUI environment reports them in events.
constexpr irr::s32 kModes = 1008;
constexpr irr::s32 kFullScreen = 1011;
constexpr irr::s32 kWindowed = 1012;
constexpr irr::s32 kStart = 1;
constexpr irr::s32 kNoticeText = 1014;

// The hook of the engine; none without an engine.
const std::function<void(KeScreenModeDialogView&)>& dialogHook()
{
    // An empty function tests as false, so callers can check the result without asking about the
    // engine.
    static const std::function<void(KeScreenModeDialogView&)> kNone;
    KeEngine* engine = keEngine();
    return engine ? engine->screenModeDialog().hook : kNone;
}

// A run that must not wait for an answer: no display, or told so.
bool mayAsk()
{
    if (!keHasDisplay())
        return false;
    // A hook can answer in place of a user, so it overrides the environment variables below; a
    // display is still needed.
    if (dialogHook())
        return true;
    // Only the presence of a variable is tested, so any value, even 0, suppresses the dialog.
    return !std::getenv("KEST_NO_MESSAGE_BOXES") && !std::getenv("CI");
}

std::vector<KeVideoMode> displayModes(irr::IrrlichtDevice& device, KeVideoMode& desktop)
{
    std::vector<KeVideoMode> modes;
    irr::video::IVideoModeList* list = device.getVideoModeList();
    // Without a list, desktop keeps the values the caller gave it.
    if (!list)
        return modes;
    for (irr::s32 i = 0; i < list->getVideoModeCount(); ++i)
    {
        const auto size = list->getVideoModeResolution(i);
        modes.push_back({static_cast<int>(size.Width), static_cast<int>(size.Height),
                         bitsPerPixel(list->getVideoModeDepth(i)), 0});
    }
    const auto size = list->getDesktopResolution();
    desktop = {static_cast<int>(size.Width), static_cast<int>(size.Height),
               bitsPerPixel(list->getDesktopDepth()), 0};
    // An Irrlicht built without the video-mode extensions lists nothing:
    // offer the screen as it is.
    int width = 0, height = 0, depth = 0;
    if (modes.empty() && keX11DesktopMode(width, height, depth))
    {
        // The desktop is set along with the single entry, so that keScreenModeDefault finds it and
        // selects it.
        desktop = {width, height, bitsPerPixel(depth), 0};
        modes.push_back(desktop);
    }
    return modes;
}

std::wstring widen(const std::string& text)
{
    // Widens char by char, which is right for ASCII only; the mode labels are digits, spaces and
    // an x.
    return std::wstring(text.begin(), text.end());
}

// Call open() first and run() only if it succeeded, since run() and the view methods use the
// device and controls without checking them. The controls belong to the device's GUI environment,
// so their plain pointers are good only while device_ holds the device.
class ScreenModeDialog final : public irr::IEventReceiver, public KeScreenModeDialogView
{
public:
    bool open()
    {
        irr::SIrrlichtCreationParameters params;
        // The software renderer is preferred; OpenGL is used where Irrlicht was built without it.
        params.DriverType = irr::IrrlichtDevice::isDriverSupported(irr::video::EDT_BURNINGSVIDEO)
                                ? irr::video::EDT_BURNINGSVIDEO
                                : irr::video::EDT_OPENGL;
        // 223 by 133 dialog units come to 334 by 216 pixels.
        params.WindowSize = irr::core::dimension2du(place(0, 0, 223, 133).getWidth(),
                                                    place(0, 0, 223, 133).getHeight());
        params.EventReceiver = this;
        params.LoggingLevel = irr::ELL_NONE;
        device_ = keCreateDevice(params);
        if (!device_)
            return false;
        device_->setWindowCaption(L"Kest");
        KeVideoMode desktop;
        // The filtered list must be in place before build(): the combo box takes its items in this
        // order, and its index is later used directly on modes_.
        modes_ = keScreenModeList(displayModes(*device_, desktop));
        build(keScreenModeDefault(modes_, desktop));
        return true;
    }

    KeScreenModeChoice run()
    {
        KeScreenModeChoice choice;
        // Cancelled stands unless Start was pressed with a mode selected, so Start with an empty
        // selection also ends as Cancelled.
        choice.status = KeScreenModeStatus::Cancelled;
        while (!done_ && device_->run())
        {
            // The hook runs before drawing. If it presses Start or closes the dialog, this frame
            // is still drawn and the loop ends at the next test.
            if (dialogHook())
                dialogHook()(*this);
            irr::video::IVideoDriver* driver = device_->getVideoDriver();
            driver->beginScene(true, true, kBlack);
            device_->getGUIEnvironment()->drawAll();
            driver->endScene();
        }
        if (confirmed_ && selected())
        {
            choice.status = KeScreenModeStatus::Chosen;
            choice.mode = modes_[*selected()];
            choice.windowed = windowed();
        }
        // closeDevice only asks the device to close; the extra run lets it act on that before it
        // is released. The controls have been read by then.
        device_->closeDevice();
        device_->run();
        return choice;
    }

    bool OnEvent(const irr::SEvent& event) override
    {
        // Returning false passes mouse and key events on to the GUI, which turns them into the GUI
        // events handled below.
        if (event.EventType != irr::EET_GUI_EVENT)
            return false;
        const irr::s32 id = event.GUIEvent.Caller->getID();
        if (event.GUIEvent.EventType == irr::gui::EGET_CHECKBOX_CHANGED)
        {
            // The two boxes work as a pair: unticking one ticks the other. Clearing Full screen
            // gives windowed true, and clearing Windowed gives false.
            setWindowed(id == kWindowed ? windowedBox_->isChecked() : !fullScreenBox_->isChecked());
            return true;
        }
        if (event.GUIEvent.EventType == irr::gui::EGET_BUTTON_CLICKED && id == kStart)
        {
            // confirmed_ tells Start apart from close(), which sets done_ alone and so leads to
            // Cancelled.
            confirmed_ = true;
            done_ = true;
            return true;
        }
        return false;
    }

    const std::vector<KeVideoMode>& modes() const override { return modes_; }
    std::optional<size_t> selected() const override
    {
        const irr::s32 index = modeBox_->getSelected();
        // The combo box reports -1 when nothing is selected, which must not reach modes_ as an
        // index.
        if (index < 0 || static_cast<size_t>(index) >= modes_.size())
            return std::nullopt;
        return static_cast<size_t>(index);
    }
    bool windowed() const override { return windowedBox_->isChecked(); }
    void select(size_t index) override
    {
        // An index beyond the list is ignored and the selection stays as it was.
        if (index < modes_.size())
            modeBox_->setSelected(static_cast<irr::s32>(index));
    }
    void setWindowed(bool windowed) override
    {
        // Both boxes are set together so they stay opposite; windowed() reads just this one.
        windowedBox_->setChecked(windowed);
        fullScreenBox_->setChecked(!windowed);
    }
    void pressStart() override
    {
        // Start is pressed by posting the event a real click makes, so it takes the same path
        // through OnEvent and that stays the one place that confirms.
        irr::SEvent click{};
        click.EventType = irr::EET_GUI_EVENT;
        click.GUIEvent.Caller = startButton_;
        click.GUIEvent.Element = nullptr;
        click.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
        device_->postEventFromUser(click);
    }
    void close() override { done_ = true; }

private:
    void build(std::optional<size_t> initial)
    {
        irr::gui::IGUIEnvironment* gui = device_->getGUIEnvironment();
        irr::gui::IGUISkin* skin = gui->getSkin();
        skin->setColor(irr::gui::EGDC_BUTTON_TEXT, kGrey);
        skin->setColor(irr::gui::EGDC_3D_FACE, irr::video::SColor(255, 40, 40, 40));
        skin->setColor(irr::gui::EGDC_WINDOW, irr::video::SColor(255, 20, 20, 20));

        auto* title = gui->addStaticText(L"Kest", place(29, 11, 165, 27), false, false);
        title->setOverrideColor(kGrey);
        title->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);

        modeBox_ = gui->addComboBox(place(31, 48, 161, 12), nullptr, kModes);
        for (const KeVideoMode& mode : modes_)
            modeBox_->addItem(widen(keScreenModeLabel(mode)).c_str());
        // With no default mode nothing is selected, and the user has to pick one for Start to
        // count.
        modeBox_->setSelected(initial ? static_cast<irr::s32>(*initial) : -1);

        // The starting ticks have to be opposite, as setWindowed keeps them; the dialog opens on
        // full screen.
        fullScreenBox_ =
            gui->addCheckBox(true, place(33, 63, 50, 14), nullptr, kFullScreen, L"Full screen");
        windowedBox_ =
            gui->addCheckBox(false, place(33, 76, 49, 14), nullptr, kWindowed, L"Windowed");
        startButton_ = gui->addButton(place(81, 93, 61, 16), nullptr, kStart, L"Start");

        // The compiler and shader libraries are linked in: nothing can be missing.
        auto* notice =
            gui->addStaticText(L"", place(3, 115, 216, 18), false, true, nullptr, kNoticeText);
        notice->setOverrideColor(kNotice);
        notice->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
    }

    KeIrrPtr<irr::IrrlichtDevice> device_;
    std::vector<KeVideoMode> modes_;
    irr::gui::IGUIComboBox* modeBox_ = nullptr;
    irr::gui::IGUICheckBox* fullScreenBox_ = nullptr;
    irr::gui::IGUICheckBox* windowedBox_ = nullptr;
    irr::gui::IGUIButton* startButton_ = nullptr;
    bool confirmed_ = false;
    bool done_ = false;
};

} // namespace

std::vector<KeVideoMode> keScreenModeList(const std::vector<KeVideoMode>& modes)
{
    std::vector<KeVideoMode> kept;
    for (const KeVideoMode& mode : modes)
    {
        if (mode.bits < 32)
            continue;
        // The refresh rate is left out of the comparison, so of several modes with the same size
        // and depth the first one given is kept.
        const bool repeat = std::any_of(kept.begin(), kept.end(),
                                        [&](const KeVideoMode& k) {
                                            return k.width == mode.width &&
                                                   k.height == mode.height && k.bits == mode.bits;
                                        });
        if (!repeat)
            kept.push_back(mode);
    }
    // Width decides first, then height: 1280 x 720 comes before 1280 x 1024, and both before 1920
    // x 1080.
    std::sort(kept.begin(), kept.end(),
              [](const KeVideoMode& a, const KeVideoMode& b)
              {
                  return std::tie(a.width, a.height, a.bits, a.refresh) <
                         std::tie(b.width, b.height, b.bits, b.refresh);
              });
    return kept;
}

std::optional<size_t> keScreenModeDefault(const std::vector<KeVideoMode>& list,
                                          const KeVideoMode& desktop)
{
    auto find = [&](int width, int height, int bits) -> std::optional<size_t>
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].width == width && list[i].height == height && list[i].bits == bits)
                return i;
        return std::nullopt;
    };
    // The desktop mode must match in size and depth. A desktop of 1366 x 768 that is not in the
    // list falls back to 1920 x 1080 at 32 bits, and to no default if that is missing too.
    if (auto index = find(desktop.width, desktop.height, desktop.bits))
        return index;
    return find(1920, 1080, 32);
}

std::string keScreenModeLabel(const KeVideoMode& mode)
{
    // Two ints of up to 11 characters, the separator and the terminator need 26 bytes, so the
    // label is not cut. Short numbers are padded to four places: 800 by 600 has a space before the
    // 800 and two before the 600.
    char label[32];
    std::snprintf(label, sizeof label, "%4d x %4d", mode.width, mode.height);
    return label;
}

KeScreenModeChoice keScreenModeDialog()
{
    // Both early exits return a default-made choice and leave the stored last choice alone.
    if (!mayAsk())
        return {};
    ScreenModeDialog dialog;
    if (!dialog.open())
        return {};
    const KeScreenModeChoice choice = dialog.run();
    KeEngine* engine = keEngine();
    // Cancelling does not overwrite the choice of an earlier dialog.
    if (engine && choice.status == KeScreenModeStatus::Chosen)
        engine->screenModeDialog().lastChoice = choice;
    return choice;
}

const KeScreenModeChoice& keLastScreenModeChoice()
{
    static const KeScreenModeChoice kNone;
    KeEngine* engine = keEngine();
    // The reference points into the engine: it does not outlive it, and its content changes with
    // the next confirmed dialog.
    return engine ? engine->screenModeDialog().lastChoice : kNone;
}

void keSetScreenModeDialogHook(std::function<void(KeScreenModeDialogView&)> hook)
{
    // Without an engine the hook is dropped. Setting an empty function removes the hook, and
    // mayAsk then goes by the environment variables again.
    if (KeEngine* engine = keEngine())
        engine->screenModeDialog().hook = std::move(hook);
}
