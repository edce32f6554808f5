#pragma once

#include "result.h"

namespace wsdk {

// The code registered for one message type. The protocol calls handle() synchronously, with a
// copy of the message, as soon as the message's last byte has been fed.
class handler
{
public:
    // Virtual so that a handler deleted through this base is destroyed whole.
    virtual ~handler() = default;

    // Does nothing; derived handlers decide what a message means.
    virtual void handle(wsdk::result r);
};

} // namespace wsdk
