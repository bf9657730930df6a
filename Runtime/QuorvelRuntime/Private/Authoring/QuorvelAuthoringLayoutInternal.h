#pragma once

namespace QuorvelAuthoringPaths::Private
{
	// Forgets that the core redirects were installed, so a test can install them again.
	void ResetCoreRedirectsInstalled();
}
