select NULL as FCHECK,* from SMS_Linker where FParentID<>0
