#pragma once

#include "Internationalization/Culture.h"

namespace UE::Core::Private
{
	// The built-in culture table, in the order GetCultureNames reports it. The first entry is the
	// invariant culture (empty name).
	const FCulture::FData* GetCultureTable(int32& OutCount);
}
