// Window access through the window-system layer.
#include "app/ax/AXWindow.h"

#include <QString>

#include "platform/Platform.h"

namespace gridmoor {
namespace {
// Reads window attributes from the platform's window system as typed optionals, where a failed
// request and a value of an unexpected type both come out as nothing. The public readers are thin
// uses of one template, and the window listings combine them into AXWindow values with normalized
// titles.
template <typename T>
std::optional<T> read(Element element, std::string_view name) {
    auto value = Platform::ws().attribute(element, name);
    if (!value) return std::nullopt;
    if (auto* typed = std::get_if<T>(&*value)) return std::move(*typed);
    return std::nullopt;
}
}  // namespace

std::optional<std::string> axString(Element element, std::string_view name) {
    return read<std::string>(element, name);
}

std::optional<bool> axBool(Element element, std::string_view name) {
    return read<bool>(element, name);
}

std::optional<Point> axPoint(Element element) {
    return read<Point>(element, Attr::position);
}

std::optional<Size> axSize(Element element) {
    return read<Size>(element, Attr::size);
}

std::optional<Rect> axFrame(Element element) {
    const auto origin = axPoint(element);
    const auto size = axSize(element);
    if (!origin || !size) return std::nullopt;
    return Rect{origin->x, origin->y, size->width, size->height};
}

std::string normalizedTitle(std::string_view title) {
    // For example, an e followed by a combining acute accent becomes the single character é.
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

namespace AppWindows {

std::vector<AXWindow> all(Pid pid) {
    WindowSystem& ws = Platform::ws();
    const Element app = ws.applicationElement(pid);
    // Set before the window list is requested from this element.
    ws.setMessagingTimeout(app, 1.0);
    const auto elements = read<std::vector<Element>>(app, Attr::windows);
    if (!elements) return {};
    std::vector<AXWindow> windows;
    for (const Element element : *elements) {
        // An unreadable subrole is an empty optional, which doesn't equal the constant, so the
        // window is skipped.
        if (axString(element, Attr::subrole) != Attr::standardWindow) continue;
        // Here an unreadable value isn't true, so the window stays listed.
        if (axBool(element, Attr::minimized) == true) continue;
        windows.push_back(
            AXWindow{element, pid, normalizedTitle(axString(element, Attr::title).value_or(""))});
    }
    return windows;
}

std::optional<AXWindow> focused(Pid pid) {
    const Element app = Platform::ws().applicationElement(pid);
    const auto element = read<Element>(app, Attr::focusedWindow);
    // Both a failed read and a null element count as no focused window.
    if (!element || !*element) return std::nullopt;
    return AXWindow{*element, pid, normalizedTitle(axString(*element, Attr::title).value_or(""))};
}

}  // namespace AppWindows
}  // namespace gridmoor
