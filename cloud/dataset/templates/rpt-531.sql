select * from V_STOCKBILL where FTYPE=112 order by FInterID asc,FEntryID asc
