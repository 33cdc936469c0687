/* The ACR120 contactless reader's library (an outside maker's), as the
 * Mifare reader layer binds it: the library is opened by the name
 * NR_ACR120_LIBRARY and each entry looked up by the name of its typedef
 * below without the "Nr" and "Fn" (ACR120_Open, ACR120_Select, ...).
 *
 * Every entry uses the C calling convention and answers a 16-bit result:
 * 0 (or, for ACR120_Open, the reader handle) for success, a negative error
 * code of the library otherwise. Buffers belong to the caller. A card's
 * serial is given first byte first; the system uses its first 4 bytes. */
#ifndef NR_ACR120_ABI_H
#define NR_ACR120_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NR_ACR120_LIBRARY "libACR120.so"

#define NR_ACR120_SERIAL_MAX 14 /* the serial output of the selects */
#define NR_ACR120_LIST_MAX 4    /* cards ACR120_ListTag reports at most */
#define NR_ACR120_BLOCK 16
#define NR_ACR120_KEY 8 /* six key bytes and two more */
#define NR_ACR120_POWER_ON 0xFF
#define NR_ACR120_POWER_OFF 0x00
#define NR_ACR120_SPEED_REGISTER 6 /* EEPROM register of the speed index */

/* Error codes the system tells apart. */
#define NR_ACR120_NO_CARD (-3000)    /* no card in the field */
#define NR_ACR120_READ_AFTER (-3010) /* reading after the operation failed */
#define NR_ACR120_OP_FAILED (-3030)  /* a login refused */

/* portIndex: COM number - 1; speedIndex 0..3 for 9600, 19200, 38400, 57600. */
typedef int16_t (*NrACR120_OpenFn)(int16_t portIndex, int16_t speedIndex);
typedef int16_t (*NrACR120_CloseFn)(int16_t handle);
typedef int16_t (*NrACR120_ResetFn)(int16_t handle, uint8_t stationId);
typedef int16_t (*NrACR120_PowerFn)(int16_t handle, uint8_t stationId, uint8_t on);
/* tagFlag nonzero with a tagType other than 2 or 3: not a card the system
 * reads. serial: NR_ACR120_SERIAL_MAX bytes. */
typedef int16_t (*NrACR120_SelectFn)(int16_t handle, uint8_t stationId, int32_t* tagFlag, uint8_t* tagType,
                                     uint8_t* serial);
typedef int16_t (*NrACR120_MultiTagSelectFn)(int16_t handle, uint8_t stationId, const uint8_t* wantedSerial,
                                             int32_t* tagFlag, uint8_t* tagType, uint8_t* serial);
/* tagTypes and tagLengths: NR_ACR120_LIST_MAX bytes each; serials
 * NR_ACR120_LIST_MAX records of 4 bytes. */
typedef int16_t (*NrACR120_ListTagFn)(int16_t handle, uint8_t stationId, uint8_t* count, uint8_t* tagTypes,
                                      uint8_t* tagLengths, uint8_t* serials);
/* loginType: 0 key A, 1 key B, 2 the transport key; key: NR_ACR120_KEY bytes. */
typedef int16_t (*NrACR120_LoginFn)(int16_t handle, uint8_t stationId, uint8_t sector, uint8_t loginType,
                                    uint8_t storedKeyNumber, const uint8_t* key);
/* block: sector * 4 + block within the sector. */
typedef int16_t (*NrACR120_ReadFn)(int16_t handle, uint8_t stationId, uint8_t block, uint8_t* data);
typedef int16_t (*NrACR120_WriteFn)(int16_t handle, uint8_t stationId, uint8_t block, const uint8_t* data);
typedef int16_t (*NrACR120_WriteEEPROMFn)(int16_t handle, uint8_t stationId, uint8_t reg, uint8_t value);

#ifdef __cplusplus
}
#endif

#endif
