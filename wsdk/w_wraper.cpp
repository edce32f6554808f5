/*
 * Forwards each handled message to the bound tcpclient member function, moving the result.
 */
#include "w_wraper.h"

#include "tcpclient.h"

w_wraper::w_wraper(tcpclient* target, method_type method)
    : target(target)
    , method(method)
{ }

void w_wraper::handle(wsdk::result r)
{
    // A default-constructed wrapper drops every message.
    if (target && method)
        (target->*method)(std::move(r));
}
