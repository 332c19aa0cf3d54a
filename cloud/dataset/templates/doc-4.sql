select * from PNT_STOCKBILL where FInterID=0 order by FEntryID
