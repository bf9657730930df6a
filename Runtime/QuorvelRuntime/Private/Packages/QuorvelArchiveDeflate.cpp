/*
 * Compresses a byte vector into a raw deflate stream by running zlib over input pieces and
 * appending each filled part of a stack buffer to the output.
 */
#include "QuorvelArchiveDeflate.h"

#include <zlib.h>

#include <algorithm>

bool DeflateModArchiveBytes(const std::vector<uint8>& Data, std::vector<uint8>& OutCompressed, FString& OutError)
{
	OutCompressed.clear();
	z_stream Stream{};
	// Negative window bits leave out the zlib header and checksum, so a reader must inflate with
	// raw settings too.
	if (deflateInit2(&Stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
	{
		OutError = TEXT("the deflater cannot start");
		return false;
	}
	// zlib counts input in 32-bit units: larger data is fed in pieces, output drained per piece.
	constexpr size_t MaxPiece = size_t(1) << 30;
	uint8 Buffer[64 * 1024];
	size_t Offset = 0;
	int Result = Z_OK;
	// The body runs once even for empty Data, where Z_FINISH still yields a valid empty stream.
	do
	{
		const size_t Piece = std::min(Data.size() - Offset, MaxPiece);
		Stream.next_in = Piece > 0 ? const_cast<Bytef*>(Data.data() + Offset) : nullptr;
		Stream.avail_in = static_cast<uInt>(Piece);
		Offset += Piece;
		const int Flush = Offset == Data.size() ? Z_FINISH : Z_NO_FLUSH;
		do
		{
			Stream.next_out = Buffer;
			Stream.avail_out = sizeof(Buffer);
			Result = deflate(&Stream, Flush);
			// Z_BUF_ERROR only means no progress was possible, as when the previous call exactly
			// filled Buffer with nothing left over.
			if (Result != Z_OK && Result != Z_STREAM_END && Result != Z_BUF_ERROR)
			{
				break;
			}
			OutCompressed.insert(OutCompressed.end(), Buffer, Buffer + (sizeof(Buffer) - Stream.avail_out));
		} while (Stream.avail_out == 0);
	} while (Offset < Data.size() && (Result == Z_OK || Result == Z_BUF_ERROR));
	const FString Reason = Stream.msg ? FString(UTF8_TO_TCHAR(Stream.msg)) : FString::Printf(TEXT("zlib error %d"), Result);
	deflateEnd(&Stream);
	if (Result != Z_STREAM_END)
	{
		OutCompressed.clear();
		OutError = TEXT("deflate failed: ") + Reason;
		return false;
	}
	return true;
}
