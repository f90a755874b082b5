/*
 * VelmoraOrvexAPI: KT10 scanner library (a simulated scanner).
 *
 * Every entry point returns a 32-bit status, VLM_KT_OK for success. A scanner
 * handle is one pointer-sized word written by VlmKTOpenScanner and passed by
 * value to every later call. Images are 8-bit grey, rows stored bottom row
 * first (as the pixel rows of a device-independent bitmap), width bytes per
 * row (every width is a multiple of 4).
 */
#ifndef VLM_VELMORAORVEXAPI_H
#define VLM_VELMORAORVEXAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VLM_KT_API __attribute__((visibility("default")))

/* Statuses. */
#define VLM_KT_OK 0
#define VLM_KT_E_NOT_READY (-2)          /* not initialised, or no frame ready yet */
#define VLM_KT_E_INVALID_PARAMETER (-44) /* a null pointer, unknown handle or value out of range */
#define VLM_KT_E_INVALID_STATE (-50)     /* the call does not fit the scanner's capture mode */
#define VLM_KT_E_DISCONNECTED (-60)      /* the scanner is gone */
#define VLM_KT_E_TRANSFER_LOST (-61)     /* the scanner went away during a transfer */
#define VLM_KT_E_NOT_SUPPORTED (-103)    /* a feature the scanner lacks (live detection) */
#define VLM_KT_E_SYSTEM (-105)           /* a system call or allocation failed */
#define VLM_KT_E_LIST_TOO_SMALL (-702)   /* the serial list has too little room */
#define VLM_KT_E_NOT_AVAILABLE (-1005)   /* the function is not available */

/* Roll statuses of VlmKTGetRollImageInfo: above 0 rolling (steps left), 0 finished,
   VLM_KT_ROLL_END_FIRST to VLM_KT_ROLL_END_LAST the roll ended with a condition. */
#define VLM_KT_ROLL_END_FIRST (-805)
#define VLM_KT_ROLL_END_LAST (-801)

/* Capture modes of VlmKTSetCaptureMode. Images and previews are served in
   every mode; rolls (VlmKTGetRollImageInfo) only in VLM_KT_MODE_ROLLED and
   VLM_KT_MODE_KEEP_INFO, other modes answer VLM_KT_E_INVALID_STATE. */
#define VLM_KT_MODE_AUTO_DETECT 0 /* preview; the information flag marks a newly placed finger */
#define VLM_KT_MODE_ROLLED 1
#define VLM_KT_MODE_KEEP_INFO 2 /* every frame kind, rolls included */
#define VLM_KT_MODE_IDLE 3
#define VLM_KT_MODE_LIVE 4
#define VLM_KT_MODE_PREVIEW 5

/* Kinds of the image calls. */
#define VLM_KT_IMAGE_PLAIN 0
#define VLM_KT_IMAGE_WITH_INFO 2
#define VLM_KT_ROLL_WITH_STATUS 3

/* Kinds of VlmKTGetVersionInfo. */
#define VLM_KT_VERSION_FIRMWARE 1
#define VLM_KT_VERSION_LIBRARY 3

/* Rooms the callers use. */
#define VLM_KT_PROPERTY_ROOM 50
#define VLM_KT_VERSION_ROOM 256

typedef void* VLM_KT_HANDLE;

/* A serial number: 16 bytes, padded with NUL; all 16 may be characters. */
typedef struct VLM_KT_SERIAL_NUMBER_ST {
  char szSerialNumber[16];
} VLM_KT_SERIAL_NUMBER_ST;

/* Frame information, 16 bytes: offset 0 value, 8 status, 12 flag. */
typedef struct VLM_KT_FRAME_INFO_ST {
  double dValue;   /* quality of the frame */
  int32_t nStatus; /* -2 not initialised, -60 disconnected, else 0 */
  int32_t nFlag;   /* non-zero: a new frame (auto-detect mode) */
} VLM_KT_FRAME_INFO_ST;

/* Required entry points. */
VLM_KT_API int32_t VlmKTInitialize(const char* text);
VLM_KT_API int32_t VlmKTUninitialize(void);
/* All attached scanners of every model; *count: in the room, out the number found. */
VLM_KT_API int32_t VlmKTGetScanners(VLM_KT_SERIAL_NUMBER_ST* entries, uint32_t* count);
VLM_KT_API int32_t VlmKTOpenScanner(VLM_KT_HANDLE* scanner, const char serial[16]);
VLM_KT_API int32_t VlmKTCloseScanner(VLM_KT_HANDLE* scanner);
VLM_KT_API int32_t VlmKTGetImageSize(VLM_KT_HANDLE scanner, int32_t* width, int32_t* height);
VLM_KT_API int32_t VlmKTGetPreviewImageSize(VLM_KT_HANDLE scanner, int32_t* width, int32_t* height);
VLM_KT_API int32_t VlmKTGetSerialNumber(VLM_KT_HANDLE scanner, VLM_KT_SERIAL_NUMBER_ST* serial);
VLM_KT_API int32_t VlmKTSetLED(VLM_KT_HANDLE scanner, int32_t led, int32_t value);
VLM_KT_API int32_t VlmKTLiveDetection(VLM_KT_HANDLE scanner, int32_t* result);
VLM_KT_API int32_t VlmKTGetImage(VLM_KT_HANDLE scanner, uint8_t* pixels, int32_t kind, VLM_KT_FRAME_INFO_ST* info);
VLM_KT_API int32_t VlmKTGetPreviewImage(VLM_KT_HANDLE scanner, uint8_t* pixels);
VLM_KT_API int32_t VlmKTSetPropertyA(VLM_KT_HANDLE scanner, const char* name, const char* text);
/* *length: in the room of buffer, out the text's length (without NUL). */
VLM_KT_API int32_t VlmKTGetPropertyA(VLM_KT_HANDLE scanner, const char* name, char* buffer, int32_t* length);
/* Null for a status without a description. */
VLM_KT_API const char* VlmKTGetErrorDescriptionA(int32_t status);
VLM_KT_API int32_t VlmKTGetPreviewImageInfo(VLM_KT_HANDLE scanner, uint8_t* pixels, int32_t kind,
                                            VLM_KT_FRAME_INFO_ST* info);
VLM_KT_API int32_t VlmKTGetImageDPI(VLM_KT_HANDLE scanner, int32_t* x, int32_t* y);
VLM_KT_API int32_t VlmKTGetPreviewImageDPI(VLM_KT_HANDLE scanner, int32_t* x, int32_t* y);
VLM_KT_API int32_t VlmKTGetRollImageSize(VLM_KT_HANDLE scanner, int32_t* width, int32_t* height);
VLM_KT_API int32_t VlmKTGetRollImageDPI(VLM_KT_HANDLE scanner, int32_t* x, int32_t* y);
VLM_KT_API int32_t VlmKTSetCaptureMode(VLM_KT_HANDLE scanner, int32_t mode);
VLM_KT_API int32_t VlmKTGetRollImageInfo(VLM_KT_HANDLE scanner, uint8_t* pixels, int32_t kind, int32_t* rollStatus);

/* Optional entry points (older libraries lack them). */
VLM_KT_API int32_t VlmKTGetScannerCondition(VLM_KT_HANDLE scanner, uint32_t* condition, int32_t* other);
VLM_KT_API int32_t VlmKTSetDisplayData(VLM_KT_HANDLE scanner, int32_t reserved, int32_t first, int32_t second);
VLM_KT_API int32_t VlmKTBeep(VLM_KT_HANDLE scanner, int32_t first, int32_t second);
/* The attached scanners of one model; *count as for VlmKTGetScanners. */
VLM_KT_API int32_t VlmKTGetSpecificScanners(const char* model, VLM_KT_SERIAL_NUMBER_ST* entries, uint32_t* count);
/* *size: in the room of buffer, out the text's length (without NUL). */
VLM_KT_API int32_t VlmKTGetVersionInfo(VLM_KT_HANDLE scanner, int32_t kind, char* buffer, int32_t* size);

#ifdef __cplusplus
}
#endif

#endif /* VLM_VELMORAORVEXAPI_H */
