#pragma once

#include "QuorvelSha256.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// The benchmarks' switch for machines without SHA instructions: QUORVEL_BENCH_NO_SHA_EXTENSIONS=1
// makes the project's SHA-256 use its portable rounds. Run such a benchmark with
// OPENSSL_ia32cap=":~0x20000000" too, so that OpenSSL's reference rows leave the SHA extensions.
namespace QuorvelBenchSha
{
	// Call before benchmark::Initialize: the run's context then says which rounds were used.
	inline void ApplySwitch()
	{
		const char* Off = std::getenv("QUORVEL_BENCH_NO_SHA_EXTENSIONS");
		FQuorvelSha256::SetShaExtensionsAllowed(Off == nullptr || Off[0] != '1');
		benchmark::AddCustomContext("quorvel_sha_extensions", FQuorvelSha256::UsesShaExtensions() ? "yes" : "no");
	}
}
