/* Decryption of one traditionally encrypted ZIP entry (see UISkinCipher.c). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the encryption header in front of an encrypted entry's data. */
#define DUILIB_SKIN_CRYPT_HEADER 12

/* Decrypts size bytes in place (header included) with password. Non-zero when the header's last
   byte equals checkByte: the high byte of the entry's CRC, or of its DOS time when the entry has a
   data descriptor. A wrong password fails this check 255 times in 256; the CRC catches the rest. */
int DuiLibDecryptSkinEntry(const char* password, unsigned char* data, unsigned long size, int checkByte);

#ifdef __cplusplus
}
#endif
