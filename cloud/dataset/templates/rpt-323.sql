 select * from V_STOCKBILL where FTYPE=112 order by FInterID,FEntryID 
