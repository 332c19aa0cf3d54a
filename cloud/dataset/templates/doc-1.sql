select * from PNT_ORDERBILL where FInterID=0 order by FEntryID
