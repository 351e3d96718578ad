/// @file
/// The base library (libtarn-bases): locks, identifiers, threads, text, files, digests, XML and
/// time. Including this header declares all of it.
#pragma once

#include <tarn/Crypto.h>
#include <tarn/Cs.h>
#include <tarn/File.h>
#include <tarn/Guid.h>
#include <tarn/Text.h>
#include <tarn/Thread.h>
#include <tarn/Time.h>
#include <tarn/Xml.h>
