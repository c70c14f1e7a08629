#pragma once
// The end of a process that ran the app's code: the app itself, and every test runner of it.

namespace wendlow {

/// Called once the event loop (or the tests) ended with `status`, before the application object goes.
/// Transfers still in flight end as cancelled and the network pool's jobs are waited for, those that are
/// only slow included. Work that waits on the keyring is not waited for: what it carries out is on record
/// on disk already (a sign-out's digest), and the keyring keeps what it has been handed. While such work
/// runs (a keyring call on the keychain's queue, or a job of the network pool), or a slow job outlasted
/// its bound, the process ends here at once with `status`, without its teardown: no call answered at last
/// then meets a torn-down object, as the application object stays and neither the statics' destructors
/// nor the libraries' exit handlers run. What the app's writers hold goes out first. Otherwise returns,
/// and the process ends as usual.
void endOfRun(int status);

}  // namespace wendlow
