#include "shared/ui/OrangeChromeLook.h"

namespace mw::ui
{

OrangeChromeLook::OrangeChromeLook() = default;

} // namespace mw::ui
