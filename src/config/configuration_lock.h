// The in-process lock around configuration loads and rewrites, as far as the
// library's unloading needs it.
#ifndef HLX_CONFIG_CONFIGURATION_LOCK_H
#define HLX_CONFIG_CONFIGURATION_LOCK_H

namespace HLX {

// Destroys the lock. Only for the library's unloading, when no call and no
// upload worker can load the configuration any more; never at process exit.
void ReleaseConfigurationLock() noexcept;

}  // namespace HLX

#endif
