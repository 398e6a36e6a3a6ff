#pragma once
// The 52-byte record of a file's information that cache files keep of their
// source, so that a changed source is noticed when the cache file is opened.
//
// Layout (little endian): attributes (32 bit), creation, last access and last
// write time (64 bit each), volume serial, size high, size low, link count,
// file index high and file index low (32 bit each).

#include "foundation/Global_Helpers.h"

#include <QByteArray>

constexpr int cFileInformationRecordSize = 52;

QByteArray FileInformationRecord(const TFileInformation& Info);

// Whether the record (cFileInformationRecordSize bytes from Record) names the
// same size, creation time and last write time as Now.
bool FileInformationRecordMatches(const char* Record, const TFileInformation& Now);
