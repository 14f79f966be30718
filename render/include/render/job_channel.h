// The job channel from the graphics library to the job library: records of
// one type byte and a payload, each handed over whole in one call of
// DrvSplWritePrinter (the call's byte count is the record's length).
//
// The record types are an exchanged format: their values never change.
#pragma once

#include "platform/win_types.h"

constexpr BYTE SPLPKT_DEVICE = 1;         // the device record, whole
constexpr BYTE SPLPKT_DEVMODE = 2;        // the devmode: dmSize + dmDriverExtra bytes
constexpr BYTE SPLPKT_DATA = 4;           // PCL XL bytes
constexpr BYTE SPLPKT_DOCNAME = 8;        // the document name, UTF-16 little-endian, no terminator
constexpr BYTE SPLPKT_STARTPAGE = 32;     // "StartPage", no terminator (poster tiles)
constexpr BYTE SPLPKT_ENDPAGE = 64;       // "EndPage", no terminator (poster tiles)
constexpr BYTE SPLPKT_HOSTOBJECTS = 100;  // host-rendered objects (not sent by the graphics library)

inline constexpr char kSplStartPageText[] = "StartPage";
inline constexpr char kSplEndPageText[] = "EndPage";

// The output buffer's size: the data stream is cut into records of this
// many bytes, except flushed tails and single writes of at least as many.
constexpr DWORD kSplDataRecordBytes = 2048;
