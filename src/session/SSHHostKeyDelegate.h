#pragma once

#include "model/HostKeyInfo.h"

#include <QFuture>

// Asked by SSHService, on the main thread, whether to go on with a server
// whose host key the profile does not know yet. Nothing is sent to the
// server (no sign-in) until the answer arrives; the connect timeout is
// paused meanwhile. The future's value true means "trust this key"; false,
// a cancelled or failed future mean "cancel".
//
// The service holds its delegate weakly when the delegate is a QObject.
class SSHHostKeyDelegate
{
public:
    virtual ~SSHHostKeyDelegate() = default;
    virtual QFuture<bool> confirmHostKey(const HostKeyInfo& hostKey) = 0;
};
