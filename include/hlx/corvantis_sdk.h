// Everything a host application needs: records and the nine exports.
#ifndef HLX_CORVANTIS_SDK_H
#define HLX_CORVANTIS_SDK_H

#include "hlx/device_info.h"
#include "hlx/exports.h"
#include "hlx/host_records.h"

#endif
