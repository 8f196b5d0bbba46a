#include "platform/present/PresentationModule.h"

namespace wompel {

void registerPresentationComponents(TypeRegistry&) {}
void installPresentation(Engine&, const PresentationOptions&) {}

}  // namespace wompel
