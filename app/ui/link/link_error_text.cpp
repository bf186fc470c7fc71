/*
 * Device-link failures get the same wording as any other error, through describeError.
 */
#include "app/ui/link/link_error_text.h"

#include "app/l10n/describe_error.h"

QString linkErrorText(const AppLocalizations& l10n, std::exception_ptr error) {
    return describeError(l10n, error);
}
