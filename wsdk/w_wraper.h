#pragma once

#include "handler.h"

class tcpclient;

// A handler that passes each message on to a member function of a tcpclient.
class w_wraper : public wsdk::handler
{
public:
    using method_type = void (tcpclient::*)(wsdk::result);

    w_wraper() = default;
    w_wraper(tcpclient* target, method_type method);

    void handle(wsdk::result r) override;

private:
    tcpclient* target = nullptr;
    method_type method = nullptr;
};
