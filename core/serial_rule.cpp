/*
 * Equality takes in every field, the three storage ones too; an absent Last matches only another
 * absent one.
 */
#include "serial_rule.h"

bool TSerialRule::operator==(const TSerialRule &other) const
{
    return Memory == other.Memory && Address == other.Address && Format == other.Format &&
           Size == other.Size && Start == other.Start && Step == other.Step && Last == other.Last &&
           OnFailure == other.OnFailure && Sequence == other.Sequence &&
           Database == other.Database && Store == other.Store;
}
