#pragma once
// How the process meets a file-size limit (ulimit -f).

namespace platform {

// A write past the limit fails with "File too large" instead of ending the process.
// By default the system kills a process that writes past it, so an import or a save
// would vanish without a word and leave its files half made; as a failed write it
// goes through the store's write-error road like a full disk. Called first thing at
// start.
void TellFileSizeLimitAsWriteError();

}  // namespace platform
