#include "handler.h"

namespace wsdk {

void handler::handle(wsdk::result) { }

} // namespace wsdk
