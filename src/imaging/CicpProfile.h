#pragma once

#include <QByteArray>

// Colour described by code points (ITU-T H.273, "CICP"), as HEIF and AVIF files do in their
// nclx colour box and AV1 and HEVC streams in their headers, instead of an ICC profile.
//
// The program keeps colour as an ICC profile beside the pixels (PictureParams::IccProfile), so a
// reader turns code points into a profile: written with the picture where the output format
// can carry one, the pixels converted to sRGB where it cannot (ConvertPictureToSrgb).

// An ICC profile (RGB, D50 connection space, made by LittleCMS) for the colour primaries and
// transfer characteristics given by their H.273 code points; empty when the pair means sRGB or
// near enough that no viewer tells them apart (BT.709 primaries, or unspecified ones, with the
// sRGB or a BT.709-family transfer), or when the code points are unknown or not RGB (the
// pixels are then taken as sRGB, as most viewers do).
//
// Primaries: 1 BT.709, 4 BT.470 M, 5 BT.470 B/G, 6 and 7 SMPTE 170M / 240M, 8 generic film,
// 9 BT.2020, 11 DCI-P3 (SMPTE RP 431-2), 12 Display P3 (SMPTE EG 432-1), 22 EBU Tech. 3213.
// Transfer: 1, 6, 14, 15 BT.709; 4 gamma 2.2; 5 gamma 2.8; 8 linear; 13 sRGB; 16 PQ (SMPTE ST
// 2084) and 18 HLG (ARIB STD-B67), both with the reference white of BT.2408 (203 cd/m²) as full
// white and what lies above it clipped; anything else the sRGB curve. Never throws.
QByteArray IccProfileForCicp(int colourPrimaries, int transferCharacteristics);
